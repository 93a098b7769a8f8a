# libc's qsort of 100,000 integers in a ctypes array, with a Python
# comparator that reads both elements through their pointers.
import ctypes

libc = ctypes.CDLL("libc.so.6")
N = 100000
data = (ctypes.c_int * N)(*[(i * 7919) % 100003 for i in range(1, N + 1)])
CMP = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int))


def cmp(a, b):
    return a[0] - b[0]


callback = CMP(cmp)
libc.qsort.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, CMP]
libc.qsort.restype = None
libc.qsort(data, N, 4, callback)
print(f"{data[0]} {data[50000]} {data[99999]}")
