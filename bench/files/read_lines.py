# The same text file read with readlines; the count of lines.
def main():
    with open("lines.txt", "rb") as f:
        lines = f.readlines()
    print(len(lines))


main()
