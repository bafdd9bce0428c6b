"""The statistics of the figures: medians and high percentiles of samples
that may have gaps (None: a run that saw nothing)."""
import statistics


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def _percentile(values, share):
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    return values[min(len(values) - 1, int(round(share * (len(values) - 1))))]


def p90(values):
    return _percentile(values, 0.9)


def p95(values):
    return _percentile(values, 0.95)
