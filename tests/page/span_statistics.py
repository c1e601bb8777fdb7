"""The statistics of one chart computed here from /api/history, apart from the logger's own code:
lowest, highest and latest with their times, the mean weighted by time and, for powers, the energy.
Readings are joined only where no gap, overload or minute's absence lies between them."""

from datetime import datetime

ITEM_GAP_MS = 60 * 1000


def ms(text):
    return round(datetime.fromisoformat(text).timestamp() * 1000)


def expected(points, gaps, unit):
    gaps = [(ms(gap['from']), ms(gap['to']) if gap['to'] else float('inf')) for gap in gaps]
    readings = [(ms(time), value, time) for time, value in points]
    numbers = [reading for reading in readings if reading[1] is not None]
    overloads = [reading for reading in readings if reading[1] is None]
    result = {'lowest': None, 'lowest_time': None, 'highest': None, 'highest_time': None,
              'mean': None, 'latest': None, 'latest_time': None, 'overloads': len(overloads)}
    if numbers:
        lowest = numbers[0]
        for reading in numbers:
            if reading[1] < lowest[1]:
                lowest = reading
        result['lowest'], result['lowest_time'] = lowest[1], lowest[2]
        highest = numbers[0]
        for reading in numbers:
            if reading[1] > highest[1]:
                highest = reading
        result['highest'], result['highest_time'] = highest[1], highest[2]
    if overloads:
        result['highest'], result['highest_time'] = None, overloads[0][2]
    if readings:
        result['latest'], result['latest_time'] = readings[-1][1], readings[-1][2]
    area = 0.0
    joined_ms = 0
    for before, after in zip(readings, readings[1:]):
        if before[1] is None or after[1] is None or after[0] - before[0] > ITEM_GAP_MS:
            continue
        if any(before[0] <= start and end <= after[0] for start, end in gaps):
            continue
        area += (before[1] + after[1]) / 2 * (after[0] - before[0])
        joined_ms += after[0] - before[0]
    if numbers:
        result['mean'] = area / joined_ms if joined_ms else sum(reading[1] for reading in numbers) / len(numbers)
    if unit in ('W', 'var', 'VA'):
        result['energy'] = area / 3600000.0
    return result
