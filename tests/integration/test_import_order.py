"""ROOT.md is the whole library once both ROOT and mdevent are imported, in either order: each case runs in
a Python of its own, since what an import does happens once per process."""

import os
import subprocess
import sys
import tempfile
import unittest

# Writes an event through ROOT.md.File, opened as the package opens it (one name: for reading), and
# checks that ROOT.md and mdevent.md are the same classes.
CHECK = """
import mdevent
f = ROOT.md.File(NAME, ROOT.md.File.eRecreate)
f.Write(ROOT.md.Event())
f.Close()
assert ROOT.md.File(NAME).NumberOfEvents() == 1
assert ROOT.md.File is mdevent.md.File
print("ok")
"""

ORDERS = {
    "ROOT, then mdevent": "import ROOT\nimport mdevent\n",
    "mdevent, then ROOT": "import mdevent\nimport ROOT\n",
    "ROOT having loaded the library through its rootmap": "import ROOT\nROOT.md.Event()\nimport mdevent\n",
    "mdevent, then a name from ROOT": "import mdevent\nfrom ROOT import md\nimport ROOT\n",
}


class ImportOrderTest(unittest.TestCase):
    def run_python(self, code):
        return subprocess.run([sys.executable, "-W", "ignore", "-c", code], capture_output=True, text=True)

    def test_root_md_file_after_either_order(self):
        with tempfile.TemporaryDirectory() as folder:
            name = os.path.join(folder, "order.root")
            for order, imports in ORDERS.items():
                with self.subTest(order):
                    run = self.run_python(imports + "NAME = %r\n" % name + CHECK)
                    self.assertEqual(run.stdout.strip(), "ok", run.stderr)

    def test_the_package_alone_imports_no_root(self):
        run = self.run_python("import sys, mdevent, mdevent.progress\nprint('ROOT' in sys.modules)")
        self.assertEqual(run.stdout.strip(), "False", run.stderr)


if __name__ == "__main__":
    unittest.main()
