# Text edits: a hundred thousand edits of one text of a megabyte, near its
# end: in each of 50 rounds a replacement of every "abc", 499 insertions of
# two characters and 499 deletions of two, and a replacement back. The
# text is a bytearray, Python's text that changes in place.
def main():
    s = bytearray(b"abcdefghijklmnop" * 65536)
    k = 0
    for _ in range(50):
        s = s.replace(b"abc", b"ABC")
        for _ in range(499):
            k += 1
            p = len(s) - (k * 7919) % 4096
            s[p - 1:p - 1] = b"xy"
            q = len(s) - (k * 104729) % 4096
            del s[q - 1:q + 1]
        s = s.replace(b"ABC", b"abc")
    print(len(s), s.find(b"xy") + 1)


main()
