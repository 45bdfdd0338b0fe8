ALTER PROCEDURE RecalcCompositions
AS
  DECLARE @ServId INT, @ServPrId INT, @NeedRecalc BIT
  DECLARE Servs CURSOR FOR SELECT FM_SERV_ID FROM FM_SERV
  OPEN Servs
  FETCH NEXT FROM Servs INTO @ServId
  WHILE @@FETCH_STATUS = 0
  BEGIN
    SELECT TOP 1 @ServPrId = DM_SERVPRICE_ID
      FROM DM_SERVPRICE
     WHERE FM_SERV_ID = @ServId AND CREATION_DATE <= GETDATE() AND IS_FACT = 'N'
     ORDER BY CREATION_DATE DESC
    EXEC NeedRecalcComposition @ServPrId, @NeedRecalc OUTPUT
    IF @NeedRecalc <> 0
    BEGIN
      EXEC CopyComposition @ServId, @ServPrId OUTPUT
      IF IsNull(@ServPrId, 0) > 0
        EXEC RecalcComposition @ServPrId
    END
    FETCH NEXT FROM Servs INTO @ServId
  END
  CLOSE Servs
  DEALLOCATE Servs
