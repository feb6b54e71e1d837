#!/usr/bin/python3
"""Self-test of check_layers.py over small graphviz files written here, in CMake's own layout."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")


def cmake_dot(nodes, edges):
    """A graph as `cmake --graphviz` writes it: named nodes, links with the kind CMake marks."""
    ids = {name: f"node{i}" for i, (name, _) in enumerate(nodes)}
    lines = ['digraph "VLViewer" {', 'node [', '  fontsize = "12"', '];']
    for name, shape in nodes:
        lines.append(f'    "{ids[name]}" [ label = "{name}", shape = {shape} ];')
    for src, dst, style in edges:
        attrs = f" [ style = {style} ]" if style else ""
        lines.append(f'    "{ids[src]}" -> "{ids[dst]}"{attrs} // {src} -> {dst}')
    lines.append("}")
    return "\n".join(lines) + "\n"


LIBS = [("vl_platform", "octagon"), ("vl_core", "octagon"), ("vl_media", "octagon"),
        ("vl_ui", "octagon"), ("vl_app", "octagon"), ("Qt6::Core", "doubleoctagon"),
        ("test_app", "egg"), ("VLViewer", "egg"), ("test_media", "egg"), ("test_media_app", "egg"),
        ("vl_testsupport_app", "octagon")]
TREE = [("vl_core", "vl_platform", None), ("vl_media", "vl_core", None), ("vl_ui", "vl_core", None),
        ("vl_app", "vl_ui", None), ("vl_app", "vl_media", None), ("vl_platform", "Qt6::Core", None),
        ("Qt6::Core", "Qt6::Core", "dashed"), ("VLViewer", "vl_app", None), ("test_app", "vl_app", None),
        ("test_media", "vl_media", None), ("test_media_app", "vl_app", None)]


class CheckLayers(unittest.TestCase):
    def run_check(self, edges, cmake_lists="vl_folder_library(vl_core dicom)\n"):
        with tempfile.TemporaryDirectory() as tmp:
            dot = os.path.join(tmp, "graph.dot")
            with open(dot, "w", encoding="utf-8") as f:
                f.write(cmake_dot(LIBS, edges))
            os.makedirs(os.path.join(tmp, "src"))
            with open(os.path.join(tmp, "src", "CMakeLists.txt"), "w", encoding="utf-8") as f:
                f.write(cmake_lists)
            run = subprocess.run([sys.executable, SCRIPT, "--dot", dot, "--source", tmp],
                                 capture_output=True, text=True)
            return run.returncode, run.stderr

    def test_tree_passes(self):
        # Links to other projects' targets (a Qt library linking itself) are not the project's.
        rc, err = self.run_check(TREE)
        self.assertEqual((rc, err), (0, ""))

    def test_cycle_fails_and_is_named(self):
        cases = [
            ("two libraries, both ways", [("vl_core", "vl_media", None)],
             "vl_core -> vl_media -> vl_core"),
            ("the core linking the top", [("vl_core", "vl_app", None)],
             "vl_app -> vl_media -> vl_core -> vl_app"),
            ("through an interface link", [("vl_platform", "vl_media", "dashed")],
             "vl_core -> vl_platform -> vl_media -> vl_core"),
            ("a library linking itself", [("vl_ui", "vl_ui", None)], "vl_ui -> vl_ui"),
        ]
        for what, extra, cycle in cases:
            with self.subTest(what):
                rc, err = self.run_check(TREE + extra)
                self.assertEqual(rc, 1)
                self.assertIn("link in a cycle: " + cycle, err)

    def test_every_library_of_a_group_is_named(self):
        rc, err = self.run_check(TREE + [("vl_core", "vl_app", None)])
        self.assertEqual(rc, 1)
        self.assertIn("every library of this group reaches every other: vl_app, vl_core, vl_media, vl_ui", err)
        self.assertNotIn("vl_platform", err)

    def test_two_separate_cycles_are_both_named(self):
        rc, err = self.run_check(TREE + [("vl_platform", "vl_core", None), ("vl_ui", "vl_app", None)])
        self.assertEqual(rc, 1)
        self.assertIn("vl_core -> vl_platform -> vl_core", err)
        self.assertIn("vl_app -> vl_ui -> vl_app", err)

    def test_link_multiplicity_fails_even_without_a_cycle(self):
        cases = [
            ("set", "set_property(TARGET vl_app PROPERTY LINK_INTERFACE_MULTIPLICITY 3)\n", 1),
            ("only named in a comment", "# no LINK_INTERFACE_MULTIPLICITY here\n", 0),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                rc, err = self.run_check(TREE, text)
                self.assertEqual(rc, expected, err)
                self.assertEqual("LINK_INTERFACE_MULTIPLICITY is set" in err, expected == 1)

    def test_only_the_tests_of_the_program_link_it(self):
        cases = [
            ("a subsystem's test", [("test_media", "vl_app", None)], 1),
            ("through an interface link", [("test_media", "vl_app", "dashed")], 1),
            ("through a shared fixture", [("vl_testsupport_app", "vl_app", None),
                                          ("test_media", "vl_testsupport_app", None)], 1),
            ("the program's tests through a shared fixture", [("vl_testsupport_app", "vl_app", None),
                                                              ("test_media_app", "vl_testsupport_app", None)], 0),
            ("the program's tests beside a subsystem's", [("test_media_app", "vl_media", None)], 0),
        ]
        for what, extra, expected in cases:
            with self.subTest(what):
                rc, err = self.run_check(TREE + extra)
                self.assertEqual(rc, expected, err)
                self.assertEqual("check_layers: test_media links vl_app" in err, expected == 1)
                self.assertNotIn("test_media_app links", err)

    def test_graph_without_project_libraries_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            dot = os.path.join(tmp, "graph.dot")
            with open(dot, "w", encoding="utf-8") as f:
                f.write(cmake_dot([("Qt6::Core", "doubleoctagon")], []))
            run = subprocess.run([sys.executable, SCRIPT, "--dot", dot], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertIn("no vl_* library", run.stderr)


if __name__ == "__main__":
    unittest.main()
