update FM_CONTR set DURATION = DateDiff(day, DATE_FROM, DATE_TO), DURATION_MEASURE = 0
 where PAYMENT_TYPE <> 'F'
   and DATE_FROM is not null and DATE_TO is not null
   and IsNull(DURATION, 0) = 0
