-- Measured values of the demo plot (DEMO_ / field 1 / part 0). demo values (all M_WERT).
-- Every 1 March: nitrate N (M_IX 1) in 0-3, 3-6 and 6-9 dm and ammonium N (M_IX 3) in 0-3 dm,
-- kg N/ha, compared only. 1 March 2001: soil organic carbon (M_IX 7, % of mass) that corrects the
-- carbon pools; 15 April 2001: soil water 0-3 dm (M_IX 8, mm); 1 June 2005: soil temperature of
-- layer 1 (M_IX 9, degC) that corrects the profile temperature. At every harvest: N taken off
-- with the yield (M_IX 20, kg N/ha). S0/S1 are layer limits in dm (layers S0+1 .. S1).
INSERT INTO gvo_mvdat (fname, "FIRST", SNR, UTLG, DATUM, M_IX, S0, S1, M_WERT, S_WERT, KORREKTUR) VALUES
('DEMO_', '*', 1, 0, '2001-03-01', 1, 0, 3, 28, -99, 'N'),
('DEMO_', '*', 1, 0, '2001-03-01', 1, 3, 6, 22, -99, 'N'),
('DEMO_', '*', 1, 0, '2001-03-01', 1, 6, 9, 18, -99, 'N'),
('DEMO_', '*', 1, 0, '2001-03-01', 3, 0, 3, 5, -99, 'N'),
('DEMO_', '*', 1, 0, '2001-03-01', 7, 0, 3, 1.2, -99, 'J'),
('DEMO_', '*', 1, 0, '2001-04-15', 8, 0, 3, 88, -99, 'N'),
('DEMO_', '*', 1, 0, '2001-10-10', 20, 0, 1, 112, -99, 'N'),
('DEMO_', '*', 1, 0, '2002-03-01', 1, 0, 3, 18, -99, 'N'),
('DEMO_', '*', 1, 0, '2002-03-01', 1, 3, 6, 15, -99, 'N'),
('DEMO_', '*', 1, 0, '2002-03-01', 1, 6, 9, 12, -99, 'N'),
('DEMO_', '*', 1, 0, '2002-03-01', 3, 0, 3, 3, -99, 'N'),
('DEMO_', '*', 1, 0, '2002-08-05', 20, 0, 1, 171, -99, 'N'),
('DEMO_', '*', 1, 0, '2003-03-01', 1, 0, 3, 32, -99, 'N'),
('DEMO_', '*', 1, 0, '2003-03-01', 1, 3, 6, 24, -99, 'N'),
('DEMO_', '*', 1, 0, '2003-03-01', 1, 6, 9, 19, -99, 'N'),
('DEMO_', '*', 1, 0, '2003-03-01', 3, 0, 3, 4, -99, 'N'),
('DEMO_', '*', 1, 0, '2003-07-25', 20, 0, 1, 95, -99, 'N'),
('DEMO_', '*', 1, 0, '2004-03-01', 1, 0, 3, 20, -99, 'N'),
('DEMO_', '*', 1, 0, '2004-03-01', 1, 3, 6, 16, -99, 'N'),
('DEMO_', '*', 1, 0, '2004-03-01', 1, 6, 9, 14, -99, 'N'),
('DEMO_', '*', 1, 0, '2004-03-01', 3, 0, 3, 3, -99, 'N'),
('DEMO_', '*', 1, 0, '2004-08-02', 20, 0, 1, 158, -99, 'N'),
('DEMO_', '*', 1, 0, '2005-03-01', 1, 0, 3, 38, -99, 'N'),
('DEMO_', '*', 1, 0, '2005-03-01', 1, 3, 6, 30, -99, 'N'),
('DEMO_', '*', 1, 0, '2005-03-01', 1, 6, 9, 22, -99, 'N'),
('DEMO_', '*', 1, 0, '2005-03-01', 3, 0, 3, 6, -99, 'N'),
('DEMO_', '*', 1, 0, '2005-06-01', 9, 0, 1, 15, -99, 'J'),
('DEMO_', '*', 1, 0, '2005-09-10', 20, 0, 1, 141, -99, 'N'),
('DEMO_', '*', 1, 0, '2006-03-01', 1, 0, 3, 24, -99, 'N'),
('DEMO_', '*', 1, 0, '2006-03-01', 1, 3, 6, 20, -99, 'N'),
('DEMO_', '*', 1, 0, '2006-03-01', 1, 6, 9, 17, -99, 'N'),
('DEMO_', '*', 1, 0, '2006-03-01', 3, 0, 3, 3, -99, 'N'),
('DEMO_', '*', 1, 0, '2006-08-03', 20, 0, 1, 172, -99, 'N'),
('DEMO_', '*', 1, 0, '2007-03-01', 1, 0, 3, 30, -99, 'N'),
('DEMO_', '*', 1, 0, '2007-03-01', 1, 3, 6, 25, -99, 'N'),
('DEMO_', '*', 1, 0, '2007-03-01', 1, 6, 9, 21, -99, 'N'),
('DEMO_', '*', 1, 0, '2007-03-01', 3, 0, 3, 4, -99, 'N'),
('DEMO_', '*', 1, 0, '2007-07-20', 20, 0, 1, 138, -99, 'N'),
('DEMO_', '*', 1, 0, '2008-03-01', 1, 0, 3, 34, -99, 'N'),
('DEMO_', '*', 1, 0, '2008-03-01', 1, 3, 6, 26, -99, 'N'),
('DEMO_', '*', 1, 0, '2008-03-01', 1, 6, 9, 20, -99, 'N'),
('DEMO_', '*', 1, 0, '2008-03-01', 3, 0, 3, 4, -99, 'N'),
('DEMO_', '*', 1, 0, '2008-08-05', 20, 0, 1, 155, -99, 'N'),
('DEMO_', '*', 1, 0, '2009-03-01', 1, 0, 3, 42, -99, 'N'),
('DEMO_', '*', 1, 0, '2009-03-01', 1, 3, 6, 31, -99, 'N'),
('DEMO_', '*', 1, 0, '2009-03-01', 1, 6, 9, 24, -99, 'N'),
('DEMO_', '*', 1, 0, '2009-03-01', 3, 0, 3, 7, -99, 'N'),
('DEMO_', '*', 1, 0, '2009-10-12', 20, 0, 1, 118, -99, 'N'),
('DEMO_', '*', 1, 0, '2010-03-01', 1, 0, 3, 19, -99, 'N'),
('DEMO_', '*', 1, 0, '2010-03-01', 1, 3, 6, 16, -99, 'N'),
('DEMO_', '*', 1, 0, '2010-03-01', 1, 6, 9, 13, -99, 'N'),
('DEMO_', '*', 1, 0, '2010-03-01', 3, 0, 3, 3, -99, 'N'),
('DEMO_', '*', 1, 0, '2010-08-04', 20, 0, 1, 163, -99, 'N');

-- The same values handed to runs. ix is the sort key: fname, then each number as its decimal text
-- with one leading blank when not negative (a minus sign otherwise): 10 * SNR + UTLG, the year,
-- then month and day in two digits each without separator, M_IX, S0, S1.
-- Example: 'DEMO_ 10 20010301 1 0 3'. S_WERT stays -99 until a run writes the simulated value.
INSERT INTO gvo_msdat (ix, fname, SNR, UTLG, DATUM, M_IX, S0, S1, KORREKTUR, M_WERT, S_WERT)
SELECT fname
       || CASE WHEN 10 * SNR + UTLG >= 0 THEN ' ' ELSE '' END || (10 * SNR + UTLG)
       || ' ' || substr(DATUM, 1, 4) || substr(DATUM, 6, 2) || substr(DATUM, 9, 2)
       || CASE WHEN M_IX >= 0 THEN ' ' ELSE '' END || M_IX
       || CASE WHEN S0 >= 0 THEN ' ' ELSE '' END || S0
       || CASE WHEN S1 >= 0 THEN ' ' ELSE '' END || S1,
       fname, SNR, UTLG, DATUM, M_IX, S0, S1, KORREKTUR, M_WERT, -99
FROM gvo_mvdat
WHERE fname = 'DEMO_' AND SNR = 1 AND UTLG = 0
ORDER BY DATUM, M_IX, S0, S1;

-- Lab sample of the slurry applied on 15 October 2008 (material 11 "cattle slurry#1", tag 1).
-- Contents in per cent: dry matter of fresh mass, N and C of dry matter. demo values
INSERT INTO gvo_sldat (rec_nr, fname, DATUM, TS_GEHALT, NT_GEHALT, CT_GEHALT, ops_id, STX) VALUES
(1, 'DEMO_', '2008-10-01', 8.0, 5.5, 40.0, 11, 1);
