#pragma once

#include <string>

// What the keyboard test asks of a backend, inside the wizard's process.

// Has answer run on the user-interface thread each time the key F9, which
// the wizard ignores, reaches it: in order with the keys pressed before it,
// and only while the message loop runs. The wizard never sees that key.
void AnswerPingKey(void (*answer)());

// The form name of the control that has the keyboard focus, in the run
// time's code page; "*" for the window itself and "" for none.
std::string FocusedControlName();
