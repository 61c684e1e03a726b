"""tarnxml.build with a job folder's settings: the mode and the options they
give, the arguments that win over them, a settings file that is refused,
exclusions, the change of mode as the program warns of it, and the earlier
document of a failed build."""

import os

import tarnxml
from conftest import run_program


def job(tmp_path, settings=None):
    folder = tmp_path / "job"
    os.makedirs(folder, exist_ok=True)
    (folder / "Bike.MORProduct").write_text(
        '<DesignDocument uuid="0e6b1f9a-0c7d-4d5e-8f11-2a3b4c5d6e7f" name="Bike">\n'
        '  <Instance name="Frame.1" reference="Frame.MORPart"/>\n'
        "</DesignDocument>\n"
    )
    (folder / "Frame.MORPart").write_text('<DesignDocument uuid="5b0f2d3e-8c41-4b0e-9a57-3f9d2c1e7a10" name="Frame"/>\n')
    if settings is not None:
        (folder / ".tarnxml.toml").write_text(settings)
    return folder


def test_the_settings_give_the_mode_and_the_arguments_win(tmp_path):
    folder = job(tmp_path, "structure = true\n")
    built = tarnxml.build(folder)
    assert built.ok and built.counts["instances"] == 1
    assert built.counts["distinct"] == {"products": 1, "parts": 1, "drawings": 0, "processes": 0}
    flat = tarnxml.build(folder, structure=False)
    assert flat.ok and flat.counts["instances"] == 0 and flat.instances_not_written == 1
    assert not any(m.kind == "mode-change" for m in flat.messages)
    unread = tarnxml.build(folder, config=False, check=True)
    assert unread.ok and unread.counts["instances"] == 0


def test_a_refused_settings_file_builds_nothing_and_agrees_with_the_program(tmp_path):
    folder = job(tmp_path, "strucutre = true\n")
    result = tarnxml.build(folder)
    assert not result.ok and result.counts["products"] is None
    assert [(m.file, m.line) for m in result.errors] == [(str(folder / ".tarnxml.toml"), 1)]
    assert "unknown key 'strucutre'" in result.errors[0].text
    assert not (folder / "TARNXML.xml").exists()
    expected = run_program("build", str(folder))
    assert [m.to_dict() for m in result.messages] == expected["messages"]


def test_exclusions_of_the_settings_and_of_the_call(tmp_path):
    folder = job(tmp_path, 'exclude = ["*.bak"]\n')
    (folder / "old.bak").write_text("x")
    (folder / "notes.txt").write_text("x")
    (folder / "Thumbs.db").write_text("x")
    result = tarnxml.build(folder, exclude=["*.txt"])
    assert result.ok
    assert sorted(result.excluded) == [str(folder / "notes.txt"), str(folder / "old.bak")]
    assert [m.kind for m in result.warnings] == ["system-file"]
    assert result.counts["documents"] == 1  # Thumbs.db, kept


def test_a_flat_build_over_a_structure_document_warns_as_the_program_does(tmp_path):
    folder = job(tmp_path)
    assert tarnxml.build(folder, structure=True).ok
    before = (folder / "TARNXML.xml").read_bytes()
    strict = tarnxml.build(folder, strict=True)
    assert not strict.ok and (folder / "TARNXML.xml").read_bytes() == before
    assert strict.earlier_document == str(folder / "TARNXML.xml")
    expected = run_program("build", str(folder), "--strict")
    assert [m.to_dict() for m in strict.messages] == expected["messages"]
    assert expected["earlierDocument"] == strict.earlier_document
    warned = tarnxml.build(folder)
    assert warned.ok and [m.kind for m in warned.warnings] == ["mode-change"]
    assert warned.earlier_document is None
