#!/usr/bin/perl
# The co_await forms GCC 12 miscompiles (docs/dev/architecture.md, "Coroutine rules"): an await in
# the condition of if/while/for/switch or in a statement with ?:, and a braced list or a lambda
# inside an await expression. Prints each finding as file:line and exits 1 when there is one.
use strict;
use warnings;

my $found = 0;
for my $file (@ARGV) {
    open(my $fh, '<', $file) or die "$file: $!";
    my $text = do { local $/; <$fh> };
    close $fh;
    next unless $text =~ /\bco_await\b/;
    # Comments, strings and characters become blanks, so that line numbers hold.
    $text =~ s{(//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\2"|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')}
              {my $s = $1; $s =~ s/[^\n]/ /g; $s}gse;
    my $say = sub {
        my ($at, $why) = @_;
        my $line = 1 + (substr($text, 0, $at) =~ tr/\n//);
        print "$file:$line: $why\n";
        $found = 1;
    };
    while ($text =~ /\b(?:if|while|for|switch)\s*(\((?:[^()]++|(?1))*\))/g) {
        my ($at, $condition) = ($-[0], $1);
        $say->($at, 'co_await inside a condition') if $condition =~ /\bco_await\b/;
    }
    while ($text =~ /\bco_await\b/g) {
        my $at = $-[0];
        # The statement around it, and the await expression: up to a semicolon or a comma at its
        # own depth, or to the bracket that closes around it.
        my $before = rindex($text, ';', $at);
        for my $c ('{', '}') { my $i = rindex($text, $c, $at); $before = $i if $i > $before; }
        my $rest = substr($text, $at);
        my $statement = substr($text, $before + 1, $at - $before - 1) . ($rest =~ /^([^;{}]*)/)[0];
        $say->($at, 'co_await in a statement with ?:') if $statement =~ /\?/;
        my ($depth, $end) = (0, length $rest);
        while ($rest =~ /([;,()\[\]{}])/g) {
            my $c = $1;
            if ($c =~ /[(\[{]/) { ++$depth; next; }
            if ($c =~ /[)\]}]/) { --$depth; next if $depth >= 0; }
            next if $depth > 0;
            $end = $-[0];
            last;
        }
        my $await = substr($rest, 0, $end);
        $say->($at, 'a braced list or a lambda inside a co_await expression')
            if $await =~ /\{/ || $await =~ /\[[^\]]*\]\s*\(/;
    }
}
exit $found;
