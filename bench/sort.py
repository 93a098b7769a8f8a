# The Python reference of torvan-bench-sort: the best of five sorted() runs
# on the numbers and on the texts.
import sys
import time


def best(path, convert):
    with open(path) as f:
        data = [convert(line.rstrip("\n")) for line in f]
    result = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        sorted(data)
        result = min(result, time.perf_counter() - start)
    return result


directory = sys.argv[1]
print("numbers ms %.3f" % (best(directory + "/numbers.txt", float) * 1e3))
print("texts ms %.3f" % (best(directory + "/texts.txt", str) * 1e3))
