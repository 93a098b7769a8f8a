# Sieve of Eratosthenes: the primes up to 2,000,000 marked in an array of
# flags, then counted and summed (in a function, as Python code runs with
# local variables).
def main():
    n = 2000000
    flag = [0] * (n + 1)
    for i in range(2, n + 1):
        flag[i] = 1
    i = 2
    while i * i <= n:
        if flag[i] == 1:
            for j in range(i * i, n + 1, i):
                flag[j] = 0
        i = i + 1
    primes = 0
    total = 0
    for k in range(2, n + 1):
        if flag[k] == 1:
            primes = primes + 1
            total = total + k
    print(primes, total)


main()
