# A counting loop with arithmetic: three million passes (in a function, as
# Python code runs with local variables).
def main():
    s = 0
    for i in range(1, 3000001):
        s = s + i * 2 - (i % 7)
    print(s)


main()
