# A class with methods and properties: an Account called a million times:
# in each of 500,000 rounds a deposit and a withdrawal (each also calls the
# class's own fee routine), a read of the balance property and, when the
# balance runs low, a write of it. The program reports the balance, the
# fees, the operations and the sum withdrawn.
class Account:
    def __init__(self, opening=0):
        self._amount = opening
        self._charged = 0
        self.ops = 0

    def _charge(self):
        if self.ops % 10 == 0:
            self._amount -= 1
            self._charged += 1

    def deposit(self, money):
        self._amount += money
        self.ops += 1
        self._charge()
        return self._amount

    def withdraw(self, money):
        if money > self._amount:
            return 0
        self._amount -= money
        self.ops += 1
        self._charge()
        return money

    @property
    def balance(self):
        return self._amount

    @balance.setter
    def balance(self, value):
        self._amount = value

    @property
    def fees(self):
        return self._charged


def main():
    a = Account(100)
    paid = 0
    for i in range(1, 500001):
        a.deposit(i % 10)
        paid += a.withdraw(i % 13)
        if a.balance < 10:
            a.balance = a.balance + 50
    print(f"{a.balance} {a.fees} {a.ops} {paid}")


main()
