# The same search with bytes.find over the mapped file; the count of places.
import mmap


def main():
    with open("big.bin", "rb") as f:
        data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        pattern = b"TORVAN-PATTERN"
        n = 0
        at = data.find(pattern)
        while at >= 0:
            n += 1
            at = data.find(pattern, at + len(pattern))
    print(n)


main()
