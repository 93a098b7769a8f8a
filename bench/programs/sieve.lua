-- Sieve of Eratosthenes: the primes up to 2,000,000 marked in an array of
-- flags, then counted and summed.
local n = 2000000
local flag = {0}
for i = 2, n do
  flag[i] = 1
end
local i = 2
while i * i <= n do
  if flag[i] == 1 then
    for j = i * i, n, i do
      flag[j] = 0
    end
  end
  i = i + 1
end
local primes, total = 0, 0
for k = 2, n do
  if flag[k] == 1 then
    primes = primes + 1
    total = total + k
  end
end
print(primes .. " " .. total)
