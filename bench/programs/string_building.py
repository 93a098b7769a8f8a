# String building: one hundred thousand appends of two characters to one
# text (CPython appends in place to a local text that is not shared).
def main():
    s = ""
    for i in range(1, 100001):
        s += "x" + str(i % 10)
    assert len(s) == 200000
    print("built")


main()
