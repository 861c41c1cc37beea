#pragma once

// Frees the offsets kept for growing balls around compartments (they grow
// with the largest ball asked for); the next ball builds them again.
void ReleaseBallTable();
