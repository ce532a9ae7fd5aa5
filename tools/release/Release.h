#pragma once

// The two commands of brelvo-release. Each returns the program's exit code:
// 0 done, 1 refused or failed, 2 for arguments that cannot be used.

// Signs file with minisign's default trusted comment (its name and the time),
// which the wizard requires.
int SignRelease(const char* secretKey, const char* file);

// Fetches the release at url as the wizard does, trusting publicKeys (the
// wizard's key list: base64 lines or .pub files, separated by commas), and
// prints in one line whether the wizard would install it and, if not, why.
int CheckRelease(const char* publicKeys, const char* url);
