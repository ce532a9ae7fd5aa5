#include "download/RecordValues.h"

#include <initializer_list>

#include "platform/Text.h"
#include "settings/BuildSettings.h"

void StoreStartUpValues(DownloadSettings& settings) {
    const StartUpRecord& values = StartUpValues;
    settings.Number0 = values.Number0;
    settings.Url = CopyText(values.Url);
    settings.TargetDirectory = CopyText(values.TargetDirectory);
    settings.UserName = CopyText(values.UserName);
    settings.Password = CopyText(AnonymousPassword);
    settings.Number20 = values.Number20;
    settings.Number24 = values.Number24;
    settings.Number28 = values.Number28;
    settings.Number32 = values.Number32;
    settings.Number36 = values.Number36;
    settings.Number40 = values.Number40;
    settings.Number44 = values.Number44;
    settings.Number48 = values.Number48;
    settings.Text60 = CopyText(values.Text60);
    settings.Number64 = values.Number64;
    settings.ExtensionList = CopyText(values.ExtensionList);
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
