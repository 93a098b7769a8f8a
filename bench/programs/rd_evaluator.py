# A recursive-descent evaluator: ten arithmetic expressions (+ - * /
# unary minus and parentheses) tokenised and evaluated 8,000 times each.
# Every division is exact, so that each value is an integer in every
# language. The program reports the number of evaluations, the sum of all
# values and the value of the last one.
tk = [0] * 100
tv = [0] * 100
pos = 0


def tokenize(s):
    """The tokens of s into tk (kind: 0 a number, -1 the end, else the
    operator's character code) and tv (a number's value)."""
    n, i, m = 0, 0, len(s)
    while i < m:
        c = ord(s[i])
        if 48 <= c <= 57:
            v = 0
            while i < m:
                c = ord(s[i])
                if c < 48 or c > 57:
                    break
                v = v * 10 + (c - 48)
                i += 1
            tk[n] = 0
            tv[n] = v
            n += 1
        elif c != 32:
            tk[n] = c
            n += 1
            i += 1
        else:
            i += 1
    tk[n] = -1
    return n


def factor():
    global pos
    k = tk[pos]
    if k == 40:
        pos += 1
        v = expr()
        pos += 1
    elif k == 45:
        pos += 1
        v = -factor()
    else:
        v = tv[pos]
        pos += 1
    return v


def term():
    global pos
    v = factor()
    k = tk[pos]
    while k == 42 or k == 47:
        pos += 1
        if k == 42:
            v = v * factor()
        else:
            v = v / factor()
        k = tk[pos]
    return v


def expr():
    global pos
    v = term()
    k = tk[pos]
    while k == 43 or k == 45:
        pos += 1
        if k == 43:
            v = v + term()
        else:
            v = v - term()
        k = tk[pos]
    return v


def main():
    global pos
    exprs = ["1 + 2 * 3 - 4", "(1 + 2) * (3 + 4) - 5 * (6 - 7)", "100 / (2 + 3) * 7 - 12 / 4",
             "-(8 - 2 * 3) * -(4 + 5) / 3", "((((1 + 2) * 3 + 4) * 5 + 6) * 7 + 8) * 9",
             "2 * 3 * 4 * 5 / 6 / 2 + 10 - 9 + 8 - 7 + 6", "  42  ",
             "(123 + 456) * 789 - 1000 / (10 * 10)", "1 - (2 - (3 - (4 - (5 - (6 - 7)))))",
             "36 / 6 / 3 * (7 + 8 * (9 - 10 / 5))"]
    total, evals, last = 0, 0, 0
    for _ in range(8000):
        for src in exprs:
            tokenize(src)
            pos = 0
            last = expr()
            total += last
            evals += 1
    print(f"{evals} {int(total)} {int(last)}")


main()
