/* A shared library the DLL-call tests load: functions of every parameter
   and result type, many arguments, out parameters, arrays, texts, and
   functions that call back. */
#include <pthread.h>
#include <stdint.h>
#include <string.h>

uint8_t id_u8(uint8_t x) {
  return x;
}
uint16_t id_u16(uint16_t x) {
  return x;
}
int16_t id_s16(int16_t x) {
  return x;
}
uint32_t id_u32(uint32_t x) {
  return x;
}
int32_t id_s32(int32_t x) {
  return x;
}
int64_t id_s64(int64_t x) {
  return x;
}
double id_f64(double x) {
  return x;
}
void* id_ptr(void* x) {
  return x;
}

/* More arguments than the registers hold: each weighted by its place, so
   an argument in the wrong place changes the sum. */
double mix17(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
             int32_t a8, double d1, double d2, double d3, double d4, double d5, double d6,
             double d7, double d8, double d9) {
  return a1 * 1.0 + a2 * 2.0 + a3 * 3.0 + a4 * 4.0 + a5 * 5.0 + a6 * 6.0 + a7 * 7.0 + a8 * 8.0 +
         d1 * 9 + d2 * 10 + d3 * 11 + d4 * 12 + d5 * 13 + d6 * 14 + d7 * 15 + d8 * 16 + d9 * 17;
}

void fill_out(int32_t* i, double* d, int64_t* q) {
  *i = 42;
  *d = 2.5;
  *q = (int64_t)1 << 40;
}

int32_t sum_array(const int32_t* a, int32_t n) {
  int32_t s = 0;
  for (int32_t i = 0; i < n; ++i)
    s += a[i];
  return s;
}

int32_t text_length(const char* s) {
  return s ? (int32_t)strlen(s) : -1;
}
void text_upper(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = (char)(*s - 'a' + 'A');
}
const char* text_hello(void) {
  return "hello";
}
const char* text_null(void) {
  return NULL;
}

int32_t apply2(int32_t (*cb)(int32_t, int32_t), int32_t a, int32_t b) {
  return cb(a, b);
}
double applyd(double (*cb)(double), double x) {
  return cb(x);
}
int32_t enum_n(int32_t (*cb)(int32_t), int32_t n) {
  int32_t s = 0;
  for (int32_t i = 1; i <= n; ++i)
    s += cb(i);
  return s;
}

struct call_state {
  int32_t (*cb)(int32_t);
  int32_t result;
};
static void* call_on_thread(void* p) {
  struct call_state* s = (struct call_state*)p;
  s->result = s->cb(7);
  return NULL;
}
int32_t call_from_thread(int32_t (*cb)(int32_t)) {
  struct call_state s = {cb, -1};
  pthread_t t;
  if (pthread_create(&t, NULL, call_on_thread, &s) != 0) return -2;
  pthread_join(t, NULL);
  return s.result;
}

/* A callback kept by the library for later. */
static int32_t (*kept)(int32_t);
void keep_callback(int32_t (*cb)(int32_t)) {
  kept = cb;
}
int32_t call_kept(int32_t x) {
  return kept ? kept(x) : -1;
}

/* Libraries that fault: after running a callback, by dividing by zero, on
   an illegal instruction and by running out of stack. */
static int32_t* volatile bad_address = (int32_t*)(uintptr_t)8;
int32_t call_then_fault(int32_t (*cb)(int32_t)) {
  int32_t r = cb(1);
  *bad_address = r;
  return r;
}
int32_t divide(int32_t a, int32_t b) {
  volatile int32_t d = b;
  return a / d;
}
void illegal(void) {
  __builtin_trap();
}
int32_t recurse_forever(int32_t n) {
  volatile char pad[4096];
  pad[0] = (char)n;
  if (n == INT32_MIN) return 0;
  return recurse_forever(n + 1 + pad[0] * 0) + pad[100];
}
