"""The file-system layer's link policy on real links: the host plants symbolic links in a machine (a
Windows program here cannot make any: Wine's CreateSymbolicLinkW does nothing, and it refuses to set
reparse points), then fstool.exe runs one operation of the layer on them. Wine shows a link to a folder
as a folder with the reparse-point attribute, a link to a file as a plain file, and a dangling link as
nothing at all, and it follows links on every call: the layer must never act on the far side of one."""

import hashlib
import os
import shutil
import unittest

import harness

ROOT = "C:\\fs\\"
OUTSIDE = ROOT + "outside\\"
TREE = ROOT + "tree\\"


class FileSystemLinksTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.machine = harness.Machine("fslinks")

    @classmethod
    def tearDownClass(cls):
        cls.machine.shutdown()

    def setUp(self):
        m = self.machine
        host = m.host_path(ROOT)
        if host.exists():
            shutil.rmtree(host)
        m.write_file(OUTSIDE + "precious.txt", b"not ours")
        m.write_file(OUTSIDE + "sub\\inner.txt", b"not ours either")
        m.write_file(TREE + "a.txt", b"a")
        m.write_file(TREE + "Sub\\b.txt", b"b")
        m.make_link(TREE + "dirlink", OUTSIDE[:-1])
        m.make_link(TREE + "filelink", OUTSIDE + "precious.txt")
        m.make_link(TREE + "dangling", ROOT + "nowhere")
        m.make_link(ROOT + "rootlink", OUTSIDE[:-1])
        self.outside = m.tree(OUTSIDE)

    def fstool(self, *args):
        result = self.machine.run(harness.build_path("tests", "support", "fstool.exe"), *args)
        self.assertIn(result.status, (0, 1), result)
        return result.status, result.lines

    def assertLinksStand(self):
        self.assertEqual(self.outside, self.machine.tree(OUTSIDE))
        for where, target in ((TREE + "dirlink", OUTSIDE[:-1]), (TREE + "filelink", OUTSIDE + "precious.txt"),
                              (TREE + "dangling", ROOT + "nowhere"), (ROOT + "rootlink", OUTSIDE[:-1])):
            host = self.machine.host_path(where)
            if not host.parent.exists():
                continue
            self.assertTrue(host.is_symlink(), where)
            self.assertEqual(str(self.machine.host_path(target)), os.readlink(host))

    def test_the_walk_reports_a_link_and_never_enters_it(self):
        status, lines = self.fstool("walk", TREE)
        self.assertEqual(0, status)
        self.assertEqual({"a.txt\tfile", "Sub\tfolder", "Sub\\b.txt\tfile", "dirlink\tlink", "filelink\tfile"},
                         set(lines))
        self.assertEqual(5, len(lines))

    def test_a_delete_takes_no_link_for_what_it_leads_to(self):
        status, left = self.fstool("delete", TREE)
        self.assertEqual(1, status)
        # The links stay, named; everything else of the tree is gone, and nothing outside it changed.
        self.assertEqual({TREE + "dirlink", TREE + "filelink", TREE}, set(left))
        self.assertFalse(self.machine.host_path(TREE + "a.txt").exists())
        self.assertFalse(self.machine.host_path(TREE + "Sub").exists())
        self.assertLinksStand()
        # A link handed as the tree itself is no tree to empty.
        status, left = self.fstool("delete", ROOT + "rootlink")
        self.assertEqual((1, [ROOT + "rootlink\\"]), (status, left))
        self.assertLinksStand()

    def test_a_copy_copies_no_link_as_what_it_leads_to(self):
        status, failed = self.fstool("copy", TREE, ROOT + "copy")
        self.assertEqual(1, status)
        self.assertEqual({TREE + "dirlink", TREE + "filelink"}, set(failed))
        self.assertEqual({"a.txt": (1, hashlib.sha256(b"a").hexdigest()), "Sub": None,
                          "Sub/b.txt": (1, hashlib.sha256(b"b").hexdigest())},
                         self.machine.tree(ROOT + "copy"))
        self.assertEqual((1, [ROOT + "rootlink\\"]), self.fstool("copy", ROOT + "rootlink", ROOT + "copy2"))
        self.assertLinksStand()

    def test_a_move_moves_links_as_links_and_no_link_moves_what_it_leads_to(self):
        before = self.machine.tree(TREE)
        self.assertEqual((0, []), self.fstool("move", TREE, ROOT + "moved"))
        self.assertEqual(before, self.machine.tree(ROOT + "moved"))
        self.assertEqual((0, []), self.fstool("move", ROOT + "moved", TREE))
        self.assertEqual(before, self.machine.tree(TREE))
        self.assertEqual((1, [ROOT + "rootlink\\"]), self.fstool("move", ROOT + "rootlink", ROOT + "elsewhere"))
        self.assertFalse(self.machine.host_path(ROOT + "elsewhere").exists())
        self.assertLinksStand()

    def test_only_a_path_without_links_names_the_entry_itself(self):
        self.assertEqual((0, ["itself"]), self.fstool("itself", TREE + "a.txt"))
        for path in (TREE + "filelink", TREE + "dirlink", TREE + "dirlink\\precious.txt", ROOT + "rootlink"):
            self.assertEqual((1, ["not itself"]), self.fstool("itself", path), path)


if __name__ == "__main__":
    harness.main()
