-- A class with methods and properties: an Account called a million times:
-- in each of 500,000 rounds a deposit and a withdrawal (each also calls the
-- class's own fee routine), a read of the balance and, when the balance
-- runs low, a write of it. Lua has no properties: they are getter and
-- setter methods. The program reports the balance, the fees, the
-- operations and the sum withdrawn.
local Account = {}
Account.__index = Account

function Account.new(opening)
  return setmetatable({amount = opening or 0, charged = 0, ops = 0}, Account)
end

function Account:charge()
  if self.ops % 10 == 0 then
    self.amount = self.amount - 1
    self.charged = self.charged + 1
  end
end

function Account:deposit(money)
  self.amount = self.amount + money
  self.ops = self.ops + 1
  self:charge()
  return self.amount
end

function Account:withdraw(money)
  if money > self.amount then return 0 end
  self.amount = self.amount - money
  self.ops = self.ops + 1
  self:charge()
  return money
end

function Account:getBalance() return self.amount end
function Account:setBalance(value) self.amount = value end
function Account:getFees() return self.charged end

local a = Account.new(100)
local paid = 0
for i = 1, 500000 do
  a:deposit(i % 10)
  paid = paid + a:withdraw(i % 13)
  if a:getBalance() < 10 then a:setBalance(a:getBalance() + 50) end
end
print(a:getBalance() .. " " .. a:getFees() .. " " .. a.ops .. " " .. paid)
