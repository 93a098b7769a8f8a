# 1,000,000 calls of libc's abs through ctypes.
import ctypes

libc = ctypes.CDLL("libc.so.6")
f = libc.abs
f.argtypes = [ctypes.c_int]
f.restype = ctypes.c_int
s = 0
for i in range(1, 1000001):
    s += f(-i)
print(s)
