#pragma once

// The click on 按钮1: fills the record, starts the download and puts the busy
// button in the Start button's place.
void StartStep();
