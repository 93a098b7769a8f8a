-- The Lua reference of torvan-bench-compile: every formula of the file
-- compiled with load and run once.
local file = assert(arg[1], "usage: lua5.4 compile.lua FORMULAS")
local formulas = {}
for line in io.lines(file) do formulas[#formulas + 1] = line end
local checksum = 0
local start = os.clock()
for i = 1, #formulas do
  checksum = checksum + assert(load(formulas[i]))()
end
local seconds = os.clock() - start
print(string.format("formulas %d  us/formula %.3f  checksum %.6g", #formulas,
  seconds * 1e6 / #formulas, checksum))
