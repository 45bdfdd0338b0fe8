update FM_CONTR set DURATION = DateDiff(day, DATE_FROM, DATE_TO) + 1
 where DURATION_MEASURE = 0
   and DATE_FROM is not null and DATE_TO is not null
