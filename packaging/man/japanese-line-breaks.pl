#!/usr/bin/perl
# Copies a Japanese manual page from standard input to standard output, marked up so that the
# formatter wraps Japanese text, which has no blanks between words:
# - a zero-width break point (\:) between two Japanese characters wherever a line may break
#   there: never before closing punctuation, small kana or the prolonged sound mark, nor after
#   an opening bracket; the half-width katakana of the menu names are left whole;
# - a text line that ends in Japanese and is followed by a text line that begins in Japanese
#   continues it (\c) instead of putting a blank between the two sentences.
# The NAME section is left as it is: it is one short line, and whatis reads it.
use strict;
use warnings;
use utf8;

binmode(STDIN, ':utf8');
binmode(STDOUT, ':utf8');

my $japanese = qr/[\x{3000}-\x{30FF}\x{3400}-\x{4DBF}\x{4E00}-\x{9FFF}\x{FF01}-\x{FF60}]/;
my $no_break_before = qr/[、。，．・：；！？）」』】〕ー…ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々ゝゞヽヾ]/;
my $no_break_after = qr/[（「『【〔]/;

sub is_text { return $_[0] !~ /^[.']/; }

my @lines = <STDIN>;
my $in_name_section = 0;
for my $i (0 .. $#lines) {
    my $line = $lines[$i];
    $in_name_section = ($line =~ /^\.SH 名前/) if $line =~ /^\.SH /;
    next if $in_name_section || $line =~ /^\.(TH|SH) /;
    $line =~ s/(?<=$japanese)(?<!$no_break_after)(?=$japanese)(?!$no_break_before)/\\:/g;
    my $next = $i < $#lines ? $lines[$i + 1] : '';
    if (is_text($line) && is_text($next) && $line =~ /$japanese\n\z/ && $next =~ /\A$japanese/) {
        $line =~ s/\n\z/\\c\n/;
    }
    $lines[$i] = $line;
}
print @lines;
