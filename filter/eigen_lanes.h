#pragma once

// Eigen-systems of up to kEigenLanes symmetric 3x3 tensors (T11, T12, T13,
// T22, T23, T33) side by side in vector lanes: every lane takes the very
// operations the scalar tred2 and tqli steps take on its tensor, in the
// same order, so the results are those of Moments::EigenSystem3BlockSteps
// to the bit. False when a tensor needs the rare exits of the QL iteration
// (its iteration limit, an underflow in a rotation); the caller then runs
// the scalar steps. Call only where HasEigenLanes() holds.
constexpr int kEigenLanes = 8;
bool EigenSystem3Lanes(int count, const float t[][6], float ev[][3], float evec[][9]);
bool HasEigenLanes();
