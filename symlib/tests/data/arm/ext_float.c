/* Float arithmetic, conversions and loops the compiler vectorises: the
   floating-point and vector fixture of the ARM decoder tests. */
#define N 256

/* Double precision where the unit has it; single-precision units (no
   runtime for double arithmetic here) use float. */
#if defined(__ARM_FP) && (__ARM_FP & 8)
typedef double wide;
#else
typedef float wide;
#endif

float fa[N], fb[N], fc[N];
int ia[N], ib[N];
short sa[N];
unsigned char ua[N], ub[N];
wide da[N];

float dot(const float* x, const float* y, int n) {
    float s = 0.0f;
    for (int i = 0; i < n; ++i) s += x[i] * y[i];
    return s;
}

void saxpy(float a, float* restrict y, const float* restrict x) {
    for (int i = 0; i < N; ++i) y[i] = a * x[i] + y[i];
}

void add_int(int* restrict a, const int* restrict b) {
    for (int i = 0; i < N; ++i) a[i] = a[i] + b[i] * 3;
}

void fill(int* a, int v) {
    for (int i = 0; i < N; ++i) a[i] = v;
}

void clear_bytes(unsigned char* restrict a, const unsigned char* restrict b) {
    for (int i = 0; i < N; ++i) a[i] = (unsigned char)(b[i] | 0x40);
}

void widen(int* restrict a, const short* restrict s) {
    for (int i = 0; i < N; ++i) a[i] = s[i];
}

void to_float(float* restrict f, const int* restrict a) {
    for (int i = 0; i < N; ++i) f[i] = (float)a[i] * 0.5f;
}

int to_int(float x) { return (int)x; }
unsigned to_unsigned(float x) { return (unsigned)x; }
float from_int(int v) { return (float)v / 3.0f; }
wide widen_float(float x) { return (wide)x * 1.25; }
float narrow_double(wide x) { return (float)(x - 2.0); }

float poly(float x) {
    float r = 1.0f;
    for (int i = 0; i < 8; ++i) r = r * x + 0.25f;
    return r < 0.0f ? -r : r;
}

int compare(float a, float b) { return a < b ? -1 : a > b ? 1 : 0; }

float max_of(const float* a, int n) {
    float m = a[0];
    for (int i = 1; i < n; ++i)
        if (a[i] > m) m = a[i];
    return m;
}

int main(void) {
    for (int i = 0; i < N; ++i) {
        fa[i] = (float)i;
        fb[i] = (float)(N - i);
        ia[i] = i;
        sa[i] = (short)i;
        ub[i] = (unsigned char)i;
    }
    saxpy(2.0f, fa, fb);
    add_int(ia, ib);
    fill(ib, 7);
    clear_bytes(ua, ub);
    widen(ia, sa);
    to_float(fc, ia);
    da[0] = widen_float(fa[1]);
    return to_int(dot(fa, fb, N)) + (int)to_unsigned(poly(fc[3])) + compare(fa[2], fb[2]) +
           (int)from_int(ia[4]) + (int)narrow_double(da[0]) + (int)max_of(fc, N);
}
