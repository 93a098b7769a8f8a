# Text functions: a million calls of the length, substring and upper-case
# functions on short texts, four calls a round.
def main():
    t = "The quick brown fox jumps over the lazy dog"
    n = 0
    for i in range(1, 250001):
        start = i % 40
        s = t[start:start + 4].upper()
        n = n + len(s) + len(t)
    print(n)


main()
