# The same file read by 4-byte records, one at a time; their sum.
import mmap
import struct


def main():
    with open("big.bin", "rb") as f:
        data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        s = 0
        for (v,) in struct.iter_unpack("<i", data):
            s += v
    print(s)


main()
