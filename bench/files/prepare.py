# Writes the input files of the file benchmarks into the current folder:
# lines.txt (1,000,000 lines, CR LF), values.xml (100,000 elements as the
# XML value-file writer writes them) and big.bin (100 MB of random bytes with
# the searched pattern at 1,000 places).
import os
import random

PATTERN = b"TORVAN-PATTERN"


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace(" ", "&#32;").replace("\r", "&#13;").replace("\n", "&#10;"))


def element(i):
    return "item %d <%d>" % (i, i % 97) if i % 2 else str(i * 7)


def main():
    with open("lines.txt", "wb") as f:
        f.write(b"".join(b"line %d of the text file\r\n" % i for i in range(1000000)))
    with open("values.xml", "wb") as f:
        parts = ["<TORVAN>\r\n"]
        parts.extend("<L>%s</L>\r\n" % escape(element(i)) for i in range(100000))
        parts.append("</TORVAN>\r\n")
        f.write("".join(parts).encode("cp1252"))
    rng = random.Random(17)
    data = bytearray(os.urandom(100 * 1024 * 1024))
    for _ in range(1000):
        at = rng.randrange(0, len(data) - len(PATTERN))
        data[at:at + len(PATTERN)] = PATTERN
    with open("big.bin", "wb") as f:
        f.write(data)


main()
