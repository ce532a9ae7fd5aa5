#pragma once

// Next on the welcome page: turns to the download page, for good.
void NextStep();
// Exit on the welcome page: ends the program.
void ExitStep();
// 按钮2, whatever its caption: starts Brelvo and closes the wizard.
void RunStep();
