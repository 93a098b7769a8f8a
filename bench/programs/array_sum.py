# Array fill and sum: a million elements written by index, then read back
# by index and by an array loop (in a function, as Python code runs with
# local variables).
def main():
    n = 1000000
    a = [0] * n
    for i in range(1, n + 1):
        a[i - 1] = i % 1000
    s = 0
    for i in range(1, n + 1):
        s = s + a[i - 1]
    for e in a:
        s = s + e
    print(s)


main()
