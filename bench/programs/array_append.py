# Array appending: a million elements appended one at a time to an empty
# list, which grows as it fills, then summed by an array loop (in a
# function, as Python code runs with local variables).
def main():
    n = 1000000
    a = []
    for i in range(1, n + 1):
        a.append(i % 1000)
    s = 0
    for e in a:
        s = s + e
    print(len(a), s)


main()
