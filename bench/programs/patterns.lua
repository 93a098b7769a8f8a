-- A 1 MB text of 100,000 pieces: every word found (300,001 matches, kept
-- as "position|word" as REFIND keeps them), then every "x" replaced.
local t = {}
for i = 1, 100000 do t[i] = "ab cd ef x" end
local s = table.concat(t)
local r = {}
for p, w in s:gmatch("()(%l+)") do r[#r + 1] = p .. "|" .. w end
s = s:gsub("x", "yz")
print(#r .. " " .. #s .. " " .. r[#r])
