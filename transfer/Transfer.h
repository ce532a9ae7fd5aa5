#pragma once

// transfer/, the top of the transfer library, owns this interface and the
// job behind it: the record's texts and numbers read into a checked request
// (Request, TextCodec), the download on a worker thread of its own
// (DownloadJob), its events carried to the user-interface thread
// (EventChannel), and what a build trusts and allows (Trust.h, Bounds.h).
// What the job asks of the network is in fetch/, of signatures and releases
// in trust/, of the file system in files/; the words they all share are in
// base/.

#include <cstdint>

#include "transfer/TransferRecord.h"
#include "transfer/Trust.h"
#include "transfer/base/Vocabulary.h"

// The network transfer library: one background download per task slot, its
// events (transfer/base/Vocabulary.h) delivered to the record's EventRoutine
// as (code, 0, value, 0, 0) on the user-interface thread, in order.
//
// The file named by the last segment of the address's path goes into
// TargetDirectory (a trailing "\" read as the separator). It arrives in a
// staging file beside it and replaces the file of that name only once it is
// complete and its minisign signature (the address with ".minisig" appended)
// verifies with the build's update key. Addresses are http, https or ftp, also
// after redirects (at most 5, never from https to anything else); UserName and
// Password log in to FTP servers only. The new file keeps the permission bits
// of the one it replaces (0755 when there was none). The name may not be the
// wizard's own ("brelvo-upgrade") nor too long to stage beside the file.
//
// The signature must be prehashed, and its trusted comment must read as
// minisign writes it by default ("timestamp:<unix seconds>\tfile:<name>\t
// hashed"): file: equal to the name installed (percent-decoded), timestamp:
// not older than the receipt's. The receipt is the signature of the release
// installed last, kept beside it as "<name>.minisig" and read, once the key
// verifies it, before anything is fetched. No receipt means no floor; one
// that does not verify is ignored as none, since whoever could alter it could
// remove it, and a refusal would lock out every update after a change of key.
// A receipt signed more than a day ahead of this computer's clock is no floor
// either, so that one release of a wrong clock cannot shut out every later one.
// The trust's MinimumReleaseTimestamp is the floor wherever no receipt sets a
// later one.
// A signature that breaks a rule fails before the file is fetched.
//
// A signature that is byte for byte the receipt, and covers the installed
// file, ends the transfer with nothing more fetched (SizeKnown of the
// installed size, then Finished). Otherwise, with a key, the file is made
// from the first of these beside the address's file that decodes to bytes
// the signature covers: "<name>.from-<the first 32 hex digits of the
// BLAKE2b-512 of the installed file>.zst", one zstd frame made against the
// installed file (zstd --patch-from); "<name>.zst", one zstd frame of the
// file; the file itself. One not there (404, 410) is passed over silently,
// one that does not decode or verify with a line on stderr. While one is
// fetched, SizeKnown and the received bytes are its own.
//
// The whole update, from StartDownload on, must be done within the build's
// deadline (transfer/Bounds.h), and the file no larger than its
// largest update; a server that announces more is refused before the body.
//
// What the transfer makes of the record's numbers:
//   Number20  further attempts after a dropped, stalled or cut-short one
//   Number28  connect timeout, milliseconds (at least 1)
//   Number36  stall timeout, milliseconds: an attempt that receives less
//             than 1 KiB, headers included, in any span this long fails
//             (at least 1), the signature's as well as the file's
//   Number40  delay before a further attempt, milliseconds
//   Number44  receive buffer, KiB (1 to 10240)
// Number0, Number24, Number32, Number48, Word52 and Number64 are unused, as
// are Text60, ExtensionList, Text72 and Text76.

// Copies what the transfer needs from settings, starts it on a worker thread
// and returns at once; settings is not read after it returns. Returns 0 when a
// transfer was started, -1 otherwise: a Failed event then follows, unless
// task or settings is null, the slot already holds a task or 64 tasks are
// held already.
std::int32_t StartDownload(DownloadTask* task, const DownloadSettings* settings);
// The same, trusting what is given in place of what the build trusts: the
// maker's check of a published release.
std::int32_t StartDownload(DownloadTask* task, const DownloadSettings* settings, const DownloadTrust& trust);

// Bytes received so far; answers at any time, also after the end.
std::int32_t GetReceivedBytes(const DownloadTask* task);

// Where a finished transfer's file came from, an UpdateSource: what the
// maker's check reports. Answers at any time, also after the end.
std::int32_t GetUpdateSource(const DownloadTask* task);

// Stops a running transfer, waits for its thread, removes its temporary file,
// frees the task and sets the slot to 0. No event is delivered after it
// returns. A slot holding 0 (never started) is accepted.
void ReleaseDownloadTask(DownloadTask* task);
