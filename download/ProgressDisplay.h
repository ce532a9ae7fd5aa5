#pragma once

// The tick of 时钟: once a download has started, shows the percentage
// received on the label and the bar.
void ProgressTick();
