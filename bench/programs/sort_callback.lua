-- Sort with a script callback: 100000 pseudo-random numbers put in order by
-- a comparison function that the sort calls for every pair it weighs.
local n = 100000
local v = {}
local x = 1
for i = 1, n do
  x = (x * 75 + 74) % 65537
  v[i] = x
end
table.sort(v, function(a, b) return a < b end)
print(v[1] .. " " .. v[50000] .. " " .. v[n])
