update PATDIREC set QUANTITY_PLANNED = C.PLANNED_COUNT
  from PATDIREC
  inner join (select A.PATDIREC_ID, sum(case when IsNull(A.PLANNING_ID, 0) > 0 then 1 else 0 end) PLANNED_COUNT
                from DIR_ANSW A
                left join PATDIREC_DRUGS D on D.PATDIREC_ID = A.PATDIREC_ID
               where A.PATDIREC_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
               group by A.PATDIREC_ID, D.PATDIREC_DRUGS_ID
              having IsNull(D.PATDIREC_DRUGS_ID, 0) = 0) C on C.PATDIREC_ID = PATDIREC.PATDIREC_ID
 where PATDIREC.PATDIREC_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
