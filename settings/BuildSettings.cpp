#include "settings/BuildSettings.h"

// The values are compile definitions of the build variant; constant
// initialisation, so that the window description may read them.
constinit const char* const UpdateUrl = BRELVO_UPDATE_URL;
constinit const char* const AnonymousPassword = BRELVO_ANONYMOUS_PASSWORD;
