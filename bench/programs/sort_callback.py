# Sort with a script callback: 100000 pseudo-random numbers put in order by
# a comparison function that the sort calls for every pair it weighs.
from functools import cmp_to_key


def compare(a, b):
    return -1 if a < b else (1 if a > b else 0)


n = 100000
v = []
x = 1
for i in range(n):
    x = (x * 75 + 74) % 65537
    v.append(x)
v.sort(key=cmp_to_key(compare))
print(f"{v[0]} {v[49999]} {v[n - 1]}")
