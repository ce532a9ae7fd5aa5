/*
 * Fills and empties the download record in stages: the start-up values go into a zero-filled
 * record, the Start values then overwrite some of them, and the texts are freed at the end. The
 * record owns its texts, so a field is changed by replacing its copy.
 */
#include "download/RecordValues.h"

#include <initializer_list>

#include "platform/Text.h"
#include "settings/BuildSettings.h"

namespace {
const char* const ExtensionList = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";
}

void StoreStartUpValues(DownloadSettings& settings) {
    settings.Number0 = 1;
    // Copied even though constant, since FreeRecordTexts later hands these fields to FreeText.
    settings.Url = CopyText("");
    settings.TargetDirectory = CopyText("");
    settings.UserName = CopyText("anonymous");
    settings.Password = CopyText(AnonymousPassword);
    settings.Number20 = 1;
    settings.Number24 = 0;
    settings.Number28 = 20000;
    settings.Number32 = 20000;
    settings.Number36 = 20000;
    settings.Number40 = 1000;
    settings.Number44 = 20480;
    settings.Number48 = 1024;
    settings.Text60 = CopyText("");
    settings.Number64 = 1;
    settings.ExtensionList = CopyText(ExtensionList);
}

void StoreStartValues(DownloadSettings& settings, const char* url, const char* folder,
                      DownloadEventRoutine routine) {
    settings.Number0 = 4096;
    ReplaceFieldText(settings.Url, Text::Copy(url));
    settings.Number40 = 1000;
    settings.Number20 = 9;
    // The folder arrives without a trailing separator: C:\Apps is stored as C:\Apps\.
    ReplaceFieldText(settings.TargetDirectory, Text::Concatenate(folder, "\\"));
    settings.Number28 = 5000;
    settings.Number32 = 5001;
    settings.Number36 = 10000;
    settings.Number44 = 1024;
    settings.EventRoutine = routine;
}

void FreeRecordTexts(DownloadSettings& settings) {
    // The list holds copies of the pointers, so the fields keep their old values and must not be
    // used afterwards.
    for (char* text : {settings.Url, settings.TargetDirectory, settings.UserName, settings.Password, settings.Text60,
                       settings.ExtensionList, settings.Text72, settings.Text76}) {
        FreeText(text);
    }
}
