# A 1 MB text of 100,000 pieces: every word found (300,001 matches, kept
# as "position|word" as REFIND keeps them), then every "x" replaced.
import re

s = "".join("ab cd ef x" for _ in range(100000))
r = [f"{m.start() + 1}|{m.group()}" for m in re.finditer("[a-z]+", s)]
s = re.sub("x", "yz", s)
print(f"{len(r)} {len(s)} {r[-1]}")
