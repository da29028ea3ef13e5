#!/usr/bin/env python3
"""Recomputes the figures tests/games/README.md and screens.txt state for the
scripted games, from the game's rules alone and with no code of the game:
the week's additions, the population model (each rate taken as its
single-precision value, every step a double operation, truncation toward
zero kept to 32 bits), the calendar, the score and the password. Python's
floats are IEEE 754 doubles and its square root is correctly rounded, as the
rules ask. Exits with status 1 and names the figure when one differs.

Usage: recompute.py GAMES_DIR
"""
import math
import pathlib
import struct
import sys


def single(decimal):
    """The single-precision value nearest to `decimal`, widened exactly."""
    return struct.unpack("<f", struct.pack("<f", decimal))[0]


PLANT_GROWTH, PLANT_LOSS = single(1.2), single(1.5)
A_GROWTH, A_LOSS = single(1.15), single(1.45)
B_GROWTH, B_LOSS = single(1.12), single(1.4)
C_GROWTH, C_DECLINE = single(1.1), single(2.8)
LIMITS = {1: 250, 2: 150, 3: 100, 4: 20}
DIGIT_TABLE, LETTER_TABLE = "8024613579", "PLMKOJNIHB"


def to_int32(value):
    """Truncation toward zero, the low 32 bits taken as a signed value."""
    bits = math.trunc(value) & 0xFFFFFFFF
    return bits - (1 << 32) if bits >= 1 << 31 else bits


def quotient(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


class World:
    def __init__(self):
        self.turn = 1
        self.pop = [200, 80, 30, 10]  # plants, animal A, animal B, animal C

    def add(self, choice, amount):
        if choice in LIMITS:
            assert 1 <= amount <= LIMITS[choice], f"amount {amount} out of range"
            self.pop[choice - 1] += amount

    def advance(self):
        self.turn += 1
        t = self.turn - 1
        step = single(float(t)) if self.turn >= 29 and t % 4 == 0 else 0.0
        p, a, b, c = self.pop
        p = to_int32(p * PLANT_GROWTH)
        p = to_int32(p - a / PLANT_LOSS)
        new_a = to_int32(a * A_GROWTH)
        new_a = to_int32(new_a - b / A_LOSS)
        new_b = to_int32(b * B_GROWTH)
        new_b = to_int32(new_b - c / B_LOSS)
        c = to_int32(c * C_GROWTH - math.sqrt(step) * C_DECLINE)
        self.pop = [p, new_a, new_b, c]

    def date(self):
        t = self.turn - 1
        return (t // 48 + 1, (t // 4) % 12 + 1, t % 4 + 1)

    def negative(self):
        return any(value < 0 for value in self.pop)

    def score(self):
        p, a, b, c = self.pop
        s = quotient(p, 100) + quotient(a, 20) + quotient(b, 5)
        return to_int32((c * 1.5 + s) / 100.0 + quotient(200, self.turn))


def password(score):
    digits = [(score // 10**k) % 10 for k in range(6)]  # digits[0] is the units
    return (LETTER_TABLE[score % 10] + LETTER_TABLE[score % 7] +
            "".join(DIGIT_TABLE[digits[k - 1]] for k in (5, 1, 3, 6, 4, 2)) + "  ")


def weeks(script):
    """The (choice, amount) of each week of a script, up to its first answer
    that is no number (the key at the end of a lost game)."""
    answers = []
    for line in script.split():
        if not line.lstrip("-").isdigit():
            break
        answers.append(int(line))
    at = 0
    while at < len(answers):
        choice = answers[at]
        if choice in LIMITS:
            yield choice, answers[at + 1]
            at += 2
        else:
            yield choice, 0
            at += 1


failures = []


def expect(what, got, wanted):
    print(f"{what}: {got}")
    if got != wanted:
        failures.append(f"{what}: recomputed {got}, stated {wanted}")


def play(world, script_weeks, goes_on):
    """Plays the weeks; every week but the last must let the game go on."""
    for number, (choice, amount) in enumerate(script_weeks, 1):
        world.add(choice, amount)
        world.advance()
        if number < len(script_weeks) and not goes_on(world):
            failures.append(f"the game ended early, at turn {world.turn}")


def main(games):
    before_goal = lambda w: not w.negative() and w.pop[3] <= 200
    after_goal = lambda w: not w.negative()

    lost = World()
    lost_weeks = list(weeks((games / "lost.txt").read_text()))
    for turn, wanted in zip(range(2, 7), [[186, 70, 25, 11], [176, 62, 20, 12],
                                           [169, 57, 13, 13], [164, 56, 4, 14],
                                           [158, 61, -6, 15]]):
        lost.add(*lost_weeks[turn - 2])
        lost.advance()
        expect(f"lost.txt, turn {turn}", lost.pop, wanted)
    expect("lost.txt, lost at turn 6", (lost.turn, lost.negative()), (6, True))

    won = World()
    play(won, list(weeks((games / "won.txt").read_text())), before_goal)
    expect("won.txt, turn", won.turn, 19)
    expect("won.txt, populations", won.pop, [1851, 203, 49, 211])
    expect("won.txt, date", won.date(), (1, 5, 3))
    expect("won.txt, score and password", (won.score(), password(won.score())),
           (13, "KN848880  "))
    won.advance()  # played on, nothing added
    expect("won.txt played on, turn 20", won.pop, [2085, 199, -96, 232])
    expect("won.txt played on, score", won.score(), 13)

    later = World()
    play(later, list(weeks((games / "won-later.txt").read_text())), before_goal)
    expect("won-later.txt, turn", later.turn, 30)
    expect("won-later.txt, populations", later.pop, [17696, 439, 708, 204])
    expect("won-later.txt, score and password", (later.score(), password(later.score())),
           (12, "MJ828880  "))
    play(later, [(0, 0), (1, 250)], after_goal)
    expect("won-later.txt played on, turn 32", later.pop, [25420, -428, 562, 246])
    expect("won-later.txt played on, score and password",
           (later.score(), password(later.score())), (13, "KN848880  "))

    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
