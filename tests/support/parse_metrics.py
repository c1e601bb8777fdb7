#!/usr/bin/env python3
"""Scrapes URL over HTTP like Prometheus and parses the text with prometheus_client's parser.

With --openmetrics it asks for OpenMetrics, as Prometheus does, and parses the answer with the
client's strict OpenMetrics parser instead.

Prints one JSON object: the status, the content type, and every family with its samples.
"""
import json
import sys
import urllib.request

from prometheus_client.openmetrics.parser import text_string_to_metric_families as openmetrics_families
from prometheus_client.parser import text_string_to_metric_families

# What Prometheus 2.42 sends.
OPENMETRICS_ACCEPT = (
    "application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;q=0.75,"
    "text/plain;version=0.0.4;q=0.5,*/*;q=0.1"
)


def main(url, openmetrics):
    request = urllib.request.Request(url)
    if openmetrics:
        request.add_header("Accept", OPENMETRICS_ACCEPT)
    with urllib.request.urlopen(request, timeout=10) as response:
        status = response.status
        content_type = response.headers.get("Content-Type")
        text = response.read().decode("utf-8")
    parse = openmetrics_families if openmetrics else text_string_to_metric_families
    families = [
        {
            "name": family.name,
            "type": family.type,
            "help": family.documentation,
            "unit": family.unit,
            "samples": [
                {"name": sample.name, "labels": sample.labels, "value": sample.value}
                for sample in family.samples
            ],
        }
        for family in parse(text)
    ]
    print(json.dumps({"status": status, "content_type": content_type, "families": families}))


if __name__ == "__main__":
    main(sys.argv[-1], "--openmetrics" in sys.argv[1:-1])
