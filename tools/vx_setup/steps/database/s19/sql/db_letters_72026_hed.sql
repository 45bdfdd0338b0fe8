update LETTERS
   set FileName = case when charindex('.', FileName) > 1 then left(FileName, charindex('.', FileName)) + 'HED'
                       else FileName + '.HED' end
 where len(FileName) = 12
   and LETTERS_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
