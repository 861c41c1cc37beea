// Whole-cube moments by FFT convolution, and the transforms behind them.
#include "filter/moments.h"

#include <cmath>
#include <complex>
#include <vector>

namespace {

// Computes ten window moments of order zero to two for each voxel by multiplying spectra, then
// derives eigenvalues and eigenvectors from them. fourier_all_inertian_values sends the cube and
// one kernel at a time through rlft3, multiplies the half spectra and transforms the product back
// into one field of the moment cube. rlft3 packs a real transform into a complex one of half
// length, which fourn carries out axis by axis with Transform. None of the transforms scales its
// result, so the caller does. The convolution is periodic: a window at the border reads from the
// opposite side.
typedef std::complex<double> Complex;

// In-place transform of n points (stride apart) with exponent sign isign:
// X_k = sum_j x_j exp(isign * 2 pi i j k / n).
void Transform(Complex* x, long n, int isign) {
  if (n < 2) return;
  if ((n & (n - 1)) != 0) {
    // Not a power of two: the plain sum.
    std::vector<Complex> out(static_cast<size_t>(n));
    for (long k = 0; k < n; ++k) {
      Complex s = 0;
      for (long j = 0; j < n; ++j) s += x[j] * std::polar(1.0, isign * 2.0 * M_PI * j * k / n);
      out[k] = s;
    }
    for (long k = 0; k < n; ++k) x[k] = out[k];
    return;
  }
  // Bit-reversed order, then butterflies of doubling length.
  for (long i = 1, j = 0; i < n; ++i) {
    // Adds one to j with the carry running from the top bit down, so j is i with its bits
    // reversed. For n = 8, j runs 4, 2, 6, 1, 5, 3, 7.
    long bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    // The test i < j swaps each pair once; a second swap would undo the first.
    if (i < j) std::swap(x[i], x[j]);
  }
  for (long len = 2; len <= n; len <<= 1) {
    const long half = len / 2;
    for (long k = 0; k < half; ++k) {
      const Complex w = std::polar(1.0, isign * 2.0 * M_PI * k / len);
      for (long s = 0; s < n; s += len) {
        const Complex a = x[s + k];
        const Complex b = x[s + k + half] * w;
        x[s + k] = a + b;
        x[s + k + half] = a - b;
      }
    }
  }
}

}  // namespace

// data[1..2N]: N complex values (re, im), the last of the ndim axes fastest.
void Moments::fourn(float* data, unsigned long* nn, int ndim, int isign) {
  long total = 1;
  for (int d = 1; d <= ndim; ++d) total *= static_cast<long>(nn[d]);
  std::vector<Complex> line;
  long stride = 1;
  // Starting at the last axis lets stride grow with the axes already done: for lengths 4, 8, 16 it
  // is 1, then 16, then 128.
  for (int d = ndim; d >= 1; --d) {
    const long n = static_cast<long>(nn[d]);
    line.resize(static_cast<size_t>(n));
    const long block = stride * n;
    for (long outer = 0; outer < total; outer += block) {
      for (long inner = 0; inner < stride; ++inner) {
        const long first = outer + inner;
        for (long j = 0; j < n; ++j) {
          const long p = 2 * (first + j * stride);
          line[j] = Complex(data[p + 1], data[p + 2]);
        }
        Transform(line.data(), n, isign);
        for (long j = 0; j < n; ++j) {
          const long p = 2 * (first + j * stride);
          data[p + 1] = static_cast<float>(line[j].real());
          data[p + 2] = static_cast<float>(line[j].imag());
        }
      }
    }
    stride = block;
  }
}

// Real 3-D transform of data[1..nn1][1..nn2][1..nn3] (nn3 even). Forward
// (isign 1): the half spectrum k3 = 0 .. nn3/2-1 in place as (re, im) pairs,
// k3 = nn3/2 in speq[1..nn1][1..2*nn2]. Inverse (isign -1) gives back
// nn1*nn2*nn3/2 times the data.
void Moments::rlft3(float*** data, float** speq, unsigned long nn1, unsigned long nn2,
                    unsigned long nn3, int isign) {
  // fourn walks the block with one flat pointer, so the rows must lie back to back; the distance
  // from first to last element tests this. nrerror ends the program, so no result code reports the
  // failure.
  if (nn1 < 1 || nn2 < 1 || nn3 < 2 || nn3 % 2 != 0 ||
      data[nn1][nn2] + nn3 - data[1][1] - 1 != static_cast<long>(nn1 * nn2 * nn3 - 1))
    nrerror("rlft3: problem with dimensions or contiguity of data array\n");
  const long n1 = static_cast<long>(nn1), n2 = static_cast<long>(nn2);
  const long M = static_cast<long>(nn3 / 2);
  // Samples 2m and 2m + 1 of a row serve as real and imaginary part of one complex value, which
  // halves the last axis.
  unsigned long nn[4] = {0, nn1, nn2, nn3 / 2};
  float* flat = &data[1][1][1] - 1;
  auto Z = [&](long k1, long k2, long k3) {  // packed complex value
    const long p = 2 * ((k1 * n2 + k2) * M + k3);
    return Complex(flat[p + 1], flat[p + 2]);
  };
  // A separate buffer, because each entry also needs its mirror at the negated frequency, which
  // writing in place would already have changed.
  std::vector<Complex> out(static_cast<size_t>(n1 * n2 * (M + 1)));
  auto Out = [&](long k1, long k2, long k3) -> Complex& {
    return out[static_cast<size_t>((k1 * n2 + k2) * (M + 1) + k3)];
  };
  const Complex i(0.0, 1.0);
  if (isign == 1) {
    fourn(flat, nn, 3, isign);
    for (long k1 = 0; k1 < n1; ++k1) {
      for (long k2 = 0; k2 < n2; ++k2) {
        // Index of the negated frequency: for n1 = 8, 3 gives 5 and 0 stays 0.
        const long m1 = (n1 - k1) % n1, m2 = (n2 - k2) % n2;
        for (long k3 = 0; k3 <= M; ++k3) {
          const Complex z = Z(k1, k2, k3 % M);
          const Complex zm = std::conj(Z(m1, m2, (M - k3 % M) % M));
          // even and odd are the spectra of the even and odd samples, separated by the conjugate
          // symmetry of real data; the phase factor then shifts the odd ones by one sample.
          const Complex even = 0.5 * (z + zm);
          const Complex odd = -0.5 * i * (z - zm);
          Out(k1, k2, k3) = even + std::polar(1.0, M_PI * k3 / M) * odd;
        }
      }
    }
    for (long k1 = 0; k1 < n1; ++k1) {
      for (long k2 = 0; k2 < n2; ++k2) {
        for (long k3 = 0; k3 < M; ++k3) {
          const long p = 2 * ((k1 * n2 + k2) * M + k3);
          flat[p + 1] = static_cast<float>(Out(k1, k2, k3).real());
          flat[p + 2] = static_cast<float>(Out(k1, k2, k3).imag());
        }
        speq[k1 + 1][2 * k2 + 1] = static_cast<float>(Out(k1, k2, M).real());
        speq[k1 + 1][2 * k2 + 2] = static_cast<float>(Out(k1, k2, M).imag());
      }
    }
    return;
  }
  // Inverse: rebuild the packed spectrum from the half spectrum.
  auto X = [&](long k1, long k2, long k3) {
    if (k3 == M) return Complex(speq[k1 + 1][2 * k2 + 1], speq[k1 + 1][2 * k2 + 2]);
    return Z(k1, k2, k3);
  };
  std::vector<Complex> packed(static_cast<size_t>(n1 * n2 * M));
  for (long k1 = 0; k1 < n1; ++k1) {
    for (long k2 = 0; k2 < n2; ++k2) {
      const long m1 = (n1 - k1) % n1, m2 = (n2 - k2) % n2;
      for (long k3 = 0; k3 < M; ++k3) {
        const Complex x = X(k1, k2, k3);
        // Conjugate symmetry supplies the upper half: with M = 4, k3 = 1 gets column 5 from column
        // 3 at the mirrored k1, k2. For k3 = 0 this reads column M, which lives in speq.
        const Complex shifted = std::conj(X(m1, m2, M - k3));  // X at k3 + M
        const Complex even = 0.5 * (x + shifted);
        const Complex odd = 0.5 * (x - shifted) * std::polar(1.0, -M_PI * k3 / M);
        packed[static_cast<size_t>((k1 * n2 + k2) * M + k3)] = even + i * odd;
      }
    }
  }
  for (long q = 0; q < n1 * n2 * M; ++q) {
    flat[2 * q + 1] = static_cast<float>(packed[q].real());
    flat[2 * q + 2] = static_cast<float>(packed[q].imag());
  }
  fourn(flat, nn, 3, isign);
}

int Moments::fourier_all_inertian_values(Vector<float>* ev, Vector<float>* evec, Volume& domain,
                                         int nx, int ny, int nz) {
  // The sizes are compared only once both dimensions are known to be 3. Equal dimensions other
  // than 3 give 4003, the other mismatches 4004.
  if (domain.dim != cube->dim || cube->dim != 3 || nx != cube->size[1] || ny != cube->size[2] ||
      nz != cube->size[3])
    return domain.dim == cube->dim && cube->dim != 3 ? 4003 : 4004;
  if (!pow_of_two(nx) || !pow_of_two(ny) || !pow_of_two(nz)) return 6004;
  const bool ball = domain.geometry == GEOMETRY_BALL;
  int h[3];
  for (int a = 0; a < 3; ++a) {
    // For a ball the size is the half-width itself, otherwise the full odd width: 5 gives offsets
    // -5 to 5 in a ball and -2 to 2 in a box.
    const int s = domain.size[a + 1];
    if (ball && s < 1) return 4001;
    if (!ball && s % 2 == 0) return 6002;
    h[a] = ball ? s : s / 2;
  }
  if (nx == 0 || ny == 0 || nz == 0) return 0;
  MomentCube mc(3);
  mc.size = cube->size;
  mc.spaceing = cube->spaceing;
  // The early returns all stand before the raw tensors are allocated, so none of them has to free
  // those.
  if (!Fits(ev, evec, mc.NrOfPoints(), 3)) return 6001;
  int rc = mc.MallocMomentCube();
  if (rc != 0) return rc;
  Integration weights;
  if (ball && (rc = weights.computeBallWeights3d(domain)) != 0) return rc;
  const long wx = 2 * h[0] + 1, wxy = wx * (2 * h[1] + 1);

  float*** data = f3tensor(1, nz, 1, ny, 1, nx);
  float*** kernel = f3tensor(1, nz, 1, ny, 1, nx);
  float** dspeq = matrix(1, nz, 1, 2 * ny);
  float** kspeq = matrix(1, nz, 1, 2 * ny);
  // Undoes the factor nx * ny * nz / 2 of a forward and inverse pair: for 8 x 8 x 8 that is 256,
  // and the scale is 2/512. The product is formed in float, so it cannot overflow an int.
  const float scale = 2.0f / (static_cast<float>(nx) * ny * nz);
  const long nxy = static_cast<long>(nx) * ny;
  auto Wrap = [](int d, int n) { return ((d % n) + n) % n; };
  for (int k = 0; k < 10; ++k) {
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
          // Reloaded on every pass because the transforms and the product overwrite data in place.
          data[z + 1][y + 1][x + 1] = cube->data[x + nx * y + nxy * z];
          kernel[z + 1][y + 1][x + 1] = 0.0f;
        }
    for (int dz = -h[2]; dz <= h[2]; ++dz)
      for (int dy = -h[1]; dy <= h[1]; ++dy)
        for (int dx = -h[0]; dx <= h[0]; ++dx) {
          const float fx = static_cast<float>(dx), fy = static_cast<float>(dy),
                      fz = static_cast<float>(dz);
          // Convolution reads the cube at x - d, so the kernel holds the moment of -d: first-order
          // terms change sign, products of two do not.
          const float values[10] = {1.0f,    -fx,     -fy,     -fz,     fx * fx,
                                    fx * fy, fx * fz, fy * fy, fy * fz, fz * fz};
          float v = values[k];
          if (ball) v *= weights.ballWeights.data[(dx + h[0]) + (dy + h[1]) * wx + (dz + h[2]) * wxy];
          // The kernel is centred on element 0 and negative offsets wrap to the far end: dx = -1
          // with nx = 8 gives index 7, stored at 8.
          kernel[Wrap(dz, nz) + 1][Wrap(dy, ny) + 1][Wrap(dx, nx) + 1] = v;
        }
    rlft3(data, dspeq, nz, ny, nx, 1);
    rlft3(kernel, kspeq, nz, ny, nx, 1);
    float* d = &data[1][1][1];
    const float* kr = &kernel[1][1][1];
    for (long p = 0; p + 1 < static_cast<long>(nx) * ny * nz; p += 2) {
      const float re = d[p] * kr[p] - d[p + 1] * kr[p + 1];
      const float im = d[p] * kr[p + 1] + d[p + 1] * kr[p];
      d[p] = scale * re;
      d[p + 1] = scale * im;
    }
    // The column k3 = nx/2, which rlft3 keeps apart, needs the same product.
    for (int z = 1; z <= nz; ++z)
      for (int q = 1; q < 2 * ny; q += 2) {
        const float re = dspeq[z][q] * kspeq[z][q] - dspeq[z][q + 1] * kspeq[z][q + 1];
        const float im = dspeq[z][q] * kspeq[z][q + 1] + dspeq[z][q + 1] * kspeq[z][q];
        dspeq[z][q] = scale * re;
        dspeq[z][q + 1] = scale * im;
      }
    rlft3(data, dspeq, nz, ny, nx, -1);
    float* field = mc.Field(k);
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) field[x + nx * y + nxy * z] = data[z + 1][y + 1][x + 1];
  }
  free_matrix(kspeq, 1, nz, 1, 2 * ny);
  free_matrix(dspeq, 1, nz, 1, 2 * ny);
  free_f3tensor(kernel, 1, nz, 1, ny, 1, nx);
  free_f3tensor(data, 1, nz, 1, ny, 1, nx);
  Normalise(mc);
  EigenSystems(mc, ev, evec);
  return 0;
}
